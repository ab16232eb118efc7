// The office's process: started in a process group of its own with a private profile in a
// private temporary folder, killed with this process, reaped and cleaned up here.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace velmora::lo {

class OfficeProcess
{
public:
    OfficeProcess() = default;
    ~OfficeProcess() { Kill(); }
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    // Starts program listening on a pipe of a unique name; false with the reason.
    bool Start(const std::filesystem::path& program, std::string& error);
    // Again on the same profile and pipe, after it ended asking for that.
    bool Restart(const std::filesystem::path& program, std::string& error)
    {
        return Spawn(program, error);
    }
    const std::string& pipeName() const { return pipeName_; }
    pid_t pid() const { return pid_; }
    // False once it has ended; the exit status is then in exitStatus (as waitpid gives it).
    bool Running();
    int exitStatus() const { return status_; }
    // Waits up to timeout for it to end by itself, then kills the group. Removes the folder.
    void Stop(std::chrono::milliseconds timeout);
    void Kill(); // the whole group, at once

private:
    bool Spawn(const std::filesystem::path& program, std::string& error);

    pid_t pid_ = 0;
    int status_ = 0;
    std::filesystem::path folder_;
    std::string pipeName_;
};

// Kills the office when one call takes too long, so that the call blocked on it returns.
class Watchdog
{
public:
    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void Arm(pid_t group, std::chrono::milliseconds timeout);
    void Disarm();
    bool fired() const { return fired_; }

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool armed_ = false;
    std::atomic<bool> fired_{false};
    pid_t group_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};

// Folders of offices whose Velmora was killed, left in the temporary folder: removed.
void RemoveStaleOfficeFolders();

} // namespace velmora::lo
