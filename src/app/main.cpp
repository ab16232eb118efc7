/*
 * Hands the command line to RunVelmora and returns its exit code.
 */
#include "app/velmora_app.h"

int main(int argc, char** argv)
{
    return velmora::app::RunVelmora(argc, argv);
}
