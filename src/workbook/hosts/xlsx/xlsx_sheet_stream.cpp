// A large worksheet inflated a window at a time: the bytes of its first rows kept and indexed,
// the rest measured for the used range as it comes, on several threads, and let go, so that a
// read of the first rows neither holds nor touches the whole part. Anything unusual (a row
// longer than a window, rows after the end of sheetData, markup the measure leaves to the
// parser) reads the part whole and scans it so, which then decides as before.
#include "workbook/hosts/xlsx/xlsx_sheet.h"

#include "common/cpus.h"
#include "workbook/hosts/xlsx/xlsx_row_scanner.h"
#include "workbook/hosts/xlsx/xlsx_sheet_markup.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

namespace velmora::xlsx {

namespace {

using namespace markup;

// Jobs run on threads of their own and on the calling thread, which fills the windows the
// measures read and runs jobs itself while none is free.
class StreamWork
{
public:
    StreamWork(std::size_t threads, std::size_t windows)
    {
        for (std::size_t w = 0; w < windows; ++w)
            free_.push_back(w);
        try {
            for (std::size_t t = 0; t < threads; ++t)
                threads_.emplace_back([this] { Work(); });
        } catch (...) {
            // Fewer threads: the calling thread runs what they would have.
        }
    }
    ~StreamWork() { Finish(); }

    void Push(std::function<bool()> job)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
    }
    std::size_t TakeWindow()
    {
        std::unique_lock lock(mutex_);
        while (free_.empty()) {
            if (!jobs_.empty())
                RunOne(lock);
            else
                freed_.wait(lock);
        }
        const std::size_t w = free_.back();
        free_.pop_back();
        return w;
    }
    void GiveBack(std::size_t window)
    {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(window);
        }
        freed_.notify_one();
    }
    // What is left, run here too; false when a job failed.
    bool Finish()
    {
        std::unique_lock lock(mutex_);
        closed_ = true;
        while (!jobs_.empty())
            RunOne(lock);
        lock.unlock();
        ready_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
        return ok_;
    }

private:
    void RunOne(std::unique_lock<std::mutex>& lock)
    {
        std::function<bool()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        bool done = false;
        try {
            done = job();
        } catch (...) {
        }
        lock.lock();
        ok_ = ok_ && done;
    }
    void Work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            RunOne(lock);
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable freed_;
    std::deque<std::function<bool()>> jobs_;
    std::vector<std::size_t> free_;
    std::vector<std::thread> threads_;
    bool closed_ = false;
    bool ok_ = true;
};

} // namespace

Sheet::Streamed Sheet::LoadStreamed(Package& package, const std::string& part)
{
    std::unique_ptr<PartStream> stream = package.Stream(part);
    if (!stream)
        return Streamed::NotStreamed;
    const std::size_t size = stream->size();
    if (size > std::numeric_limits<std::uint32_t>::max())
        return Streamed::Unusual;
    // Room for the whole part, of which only the pages written become resident.
    raw_ = PartBytes::ForOverwrite(size);
    const std::size_t step = std::max<std::size_t>(options_.scanPieceBytes, 1);
    std::size_t done = 0;
    auto inflate = [&] {
        std::size_t got = 0;
        if (!stream->Read(raw_.data() + done, std::min(step, size - done), got))
            return false;
        done += got;
        return true;
    };

    // The head, to sheetData's start tag.
    OpenTag tag;
    for (;;) {
        if (!inflate())
            return Streamed::Failed;
        const Scan found = FindSheetData(std::string_view(raw_.data(), done), tag);
        if (found == Scan::Found)
            break;
        if (found == Scan::Unsuitable || done == size)
            return Streamed::Unusual;
    }
    names_ = SheetNames(tag.prefix);

    // The rows kept: up to the first numbered row past keepRows whose start tag a step ends in.
    std::size_t kept = 0;
    for (std::size_t searched = tag.contentStart; done < size;) {
        if (!inflate())
            return Streamed::Failed;
        std::uint32_t number = 0;
        const std::size_t at = LastNumberedRow(raw_.data(), searched, done, names_, number);
        if (at == std::string_view::npos)
            continue;
        if (number > options_.keepRows) {
            kept = at;
            break;
        }
        searched = at;
    }
    if (kept == 0)
        return stream->Finish() ? Streamed::Whole : Streamed::Failed;
    rowsStart_ = tag.contentStart;
    CutIntoPieces(tag.contentStart, kept);
    const std::size_t keptPieces = scanPieces_.size();

    // The kept rows indexed and the rest measured, window by window, while the part inflates.
    const std::size_t threads = std::min<std::size_t>(UsableCpuCount(), 8) - 1;
    const std::size_t window = std::max(options_.streamWindowBytes, step);
    std::vector<std::unique_ptr<char[]>> windows(threads + 2);
    std::vector<std::vector<RowSlot>> found(keptPieces);
    std::deque<ScanPiece> rest;
    std::string carry(raw_.data() + kept, done - kept);
    std::string tail;
    std::size_t offset = kept;
    bool failed = false, usual = true;
    {
        StreamWork work(threads, windows.size());
        for (std::size_t k = 0; k < keptPieces; ++k) {
            work.Push([this, k, &found] {
                ScanPiece& piece = scanPieces_[k];
                piece.cells = 0;
                return ScanRows(raw_.data(), piece.begin, piece.end, names_, found[k], piece.cells,
                                options_.maxCells, k > 0);
            });
        }
        const std::string closeTag = "</" + tag.prefix + "sheetData";
        while (usual) {
            // Each window begins with the row its last one cut off.
            if (carry.size() >= window) {
                usual = false; // a row longer than a window
                break;
            }
            const std::size_t w = work.TakeWindow();
            if (!windows[w])
                windows[w] = std::make_unique_for_overwrite<char[]>(window);
            char* bytes = windows[w].get();
            std::memcpy(bytes, carry.data(), carry.size());
            std::size_t got = 0;
            if (!stream->Read(bytes + carry.size(), window - carry.size(), got)) {
                work.GiveBack(w);
                failed = true;
                break;
            }
            const std::size_t filled = carry.size() + got;
            const bool last = stream->done() == size;
            std::size_t end = 0;
            if (last) {
                end = std::string_view(bytes, filled).rfind(closeTag);
                if (end != std::string_view::npos)
                    tail.assign(bytes + end, filled - end);
            } else {
                std::uint32_t number = 0;
                end = LastNumberedRow(bytes, 0, filled, names_, number);
                if (end != std::string_view::npos)
                    carry.assign(bytes + end, filled - end);
            }
            if (end == std::string_view::npos) {
                work.GiveBack(w);
                usual = false;
                break;
            }
            ScanPiece& piece = rest.emplace_back();
            piece.begin = offset;
            piece.end = offset + end;
            offset = piece.end;
            work.Push([this, &work, &piece, bytes, end, w] {
                RowsMeasured measured;
                const bool ok =
                    MeasureRows(bytes, 0, end, names_, options_.maxCells, true, measured);
                work.GiveBack(w);
                if (ok)
                    TakeMeasured(piece, measured);
                return ok;
            });
            if (last)
                break;
        }
        usual = work.Finish() && usual;
    }
    // Nothing counts before the checksum matches.
    if (failed || !stream->Finish())
        return Streamed::Failed;
    if (!usual || !PlainMarkup(tail, false) ||
        !ParseAround(std::string_view(raw_.data(), tag.contentStart), tail, tag.prefix, part) ||
        !JoinIndexed(0, found))
        return Streamed::Unusual;
    rowsEnd_ = offset;
    std::uint32_t lastRow = rows_.empty() ? 0 : rows_.back().row;
    restInOrder_ = true;
    for (const ScanPiece& piece : rest) {
        restInOrder_ = restInOrder_ && (piece.firstRow == 0 || piece.firstRow > lastRow);
        lastRow = std::max(lastRow, piece.lastRow);
    }
    std::move(rest.begin(), rest.end(), std::back_inserter(scanPieces_));
    package_ = &package;
    keptEnd_ = kept;
    whole_ = false;
    return Streamed::Done;
}

} // namespace velmora::xlsx
