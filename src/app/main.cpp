#include <cstdio>

int main() {
    std::puts("OrlithScripts: not built yet");
    return 0;
}
