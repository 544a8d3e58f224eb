/* The floor for a whole run: the same reads and writes in C, linked statically. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(void)
{
    static char dest[4096], odkial[4096], kam[4096];
    int pd = 0;
    srand((unsigned)time(NULL));
    puts("zadaj destinaciu");
    fflush(stdout);
    if (scanf("%4095s", dest) != 1)
        dest[0] = '\0';
    puts("zadaj pd");
    fflush(stdout);
    if (scanf("%d", &pd) != 1)
        pd = 0;
    puts("odkial");
    fflush(stdout);
    if (scanf("%4095s", odkial) != 1)
        odkial[0] = '\0';
    puts("kam");
    fflush(stdout);
    if (scanf("%4095s", kam) != 1)
        kam[0] = '\0';
    int letenka = rand() % 8000 + 5000;
    int zajazd = rand() % 9000 + 6000;
    printf("nproduktu - zajazd jeho cena: %d\n", zajazd);
    fflush(stdout);
    printf("destinacia %s nakolko dni: %d\n", dest, pd);
    fflush(stdout);
    printf("nproduktu - letenka jeho cena: %d\n", letenka);
    fflush(stdout);
    printf("odkial %s kam : %s\n", odkial, kam);
    fflush(stdout);
    printf("cena spolu%d\n", letenka + zajazd);
    fflush(stdout);
    fputs("Pokracujte stlacenim lubovolneho klavesu . . .", stdout);
    fflush(stdout);
    getchar();
    puts("");
    fflush(stdout);
    return 0;
}
