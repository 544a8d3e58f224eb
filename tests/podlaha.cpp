// The least a C++ program does of what a piped run of ours does: seeds the generator from the
// clock, asks the four questions and reads the replies with the standard streams, draws the two
// prices, writes the report and the total a line at a time, and takes one more byte for the
// wait. The cost test weighs the program against it.

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

int main()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    std::string dest;
    std::string odkial;
    std::string kam;
    int pd = 0;
    std::cout << "zadaj destinaciu" << std::endl;
    std::cin >> dest;
    std::cout << "zadaj pd" << std::endl;
    std::cin >> pd;
    std::cout << "odkial" << std::endl;
    std::cin >> odkial;
    std::cout << "kam" << std::endl;
    std::cin >> kam;
    const int letenka = (std::rand() % 8000) + 5000;
    const int zajazd = (std::rand() % 9000) + 6000;
    std::cout << "nproduktu - zajazd jeho cena: " << zajazd << std::endl;
    std::cout << "destinacia " << dest << " nakolko dni: " << pd << std::endl;
    std::cout << "nproduktu - letenka jeho cena: " << letenka << std::endl;
    std::cout << "odkial " << odkial << " kam : " << kam << std::endl;
    std::cout << "cena spolu" << letenka + zajazd << std::endl;
    std::cout << "Pokracujte stlacenim lubovolneho klavesu . . ." << std::flush;
    std::cin.get();
    std::cout << std::endl;
}
