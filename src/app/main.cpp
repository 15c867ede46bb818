/*
 * Entry point: passes the arguments to RunProgram and returns its status.
 */
#include "app/AppStart.h"

int main(int argc, char** argv)
{
    return pictavo::RunProgram(argc, argv);
}
