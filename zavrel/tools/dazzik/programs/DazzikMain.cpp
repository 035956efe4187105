// DazzikMain.cpp — entry point of the port-in-use check tool `Dazzik`: "Dazzik portNumber";
// exit code 0 when the port is free on the loopback addresses.
#include <zavrel/tools/dazzik/PortCheck.h>

#include <iostream>

int main(int argc, char** argv) {
    return dazzik::Run(argc, argv, std::cout);
}
