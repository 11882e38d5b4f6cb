// The command shell: start-up, the console prompt and the main loop.
#include <cstdio>

int main() {
    std::puts("Kestrune Carvok for N64");
    return 0;
}
