// Rewrites the demonstration configuration:  make_demonstration shell/simulation/Demostracion.vkran
#include <cstdio>

#include "shell/simulation/Demonstration.h"

// The exit code is 0 only when the rewrite returns 200, 1 for another result, and 2 without
// exactly one path.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <Demostracion.vkran>\n", argv[0]);
        return 2;
    }
    const int result = rewriteDemonstration(argv[1]);
    if (result != 200) {
        std::fprintf(stderr, "%s: settings file result %d\n", argv[1], result);
        return 1;
    }
    return 0;
}
