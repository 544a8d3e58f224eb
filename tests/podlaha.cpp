// The least a C++ program does of what a piped run of ours does: it reads words with the standard
// streams and writes a line. The cost test weighs the program against it.

#include <iostream>
#include <string>
int main()
{
    std::string slovo;
    std::string vsetko;
    while (std::cin >> slovo) {
        vsetko += slovo;
    }
    std::cout << vsetko << std::endl;
}
