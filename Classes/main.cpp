#include <cstdio>

int main(int argc, char** argv)
{
    std::printf("player: starting\n");
    std::printf("player: nothing to play yet, exiting\n");
    return 0;
}
