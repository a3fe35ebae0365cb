// SPDX-License-Identifier: MIT
// The anchor of quorvel-cli's start: a C++ program that does nothing but
// start, write one line through iostream and end, on the same shared
// libstdc++ and with the same build flags.
#include <iostream>

int main() { std::cout << "hello, world\n"; }
