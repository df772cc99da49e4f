#include "app/app.h"
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    int const status = fenk::run(argc, argv);
    // Pools and running tasks end with the process; destructors would wait for a compile still in progress.
    std::fflush(nullptr);
    std::_Exit(status);
}
