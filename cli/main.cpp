// Entry point of raravoz-index.
#include <iostream>

#include "cli/index_command.h"

int main(int argc, char** argv) {
    return raravoz::RunIndexCommand(argc, argv, std::cout, std::cerr);
}
