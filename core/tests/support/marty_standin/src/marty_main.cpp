// The program of the test MARTY installation; the bridge only checks that
// it is there.
#include <iostream>

int main() {
    std::cout << "MARTY stand-in of the pytolvarin tests\n";
    return 0;
}
