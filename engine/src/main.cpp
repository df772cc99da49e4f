#include <cstdio>

int main()
{
    std::fputs("fenk-engine: not built yet\n", stderr);
    return 2;
}
