/* The floor for a whole run: the same reads and writes in C. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* Every line is flushed as it ends, as the program under comparison does. */
static void riadok(const char *text)
{
    puts(text);
    fflush(stdout);
}

static void slovo(char *ciel)
{
    if (scanf("%4095s", ciel) != 1)
        ciel[0] = '\0';
}

int main(void)
{
    static char dest[4096], odkial[4096], kam[4096];
    static char vypis[2 * 4096 + 64];
    int pd = 0;
    srand((unsigned)time(NULL));
    riadok("zadaj destinaciu");
    slovo(dest);
    riadok("zadaj pd");
    if (scanf("%d", &pd) != 1)
        pd = 0;
    riadok("odkial");
    slovo(odkial);
    riadok("kam");
    slovo(kam);
    int letenka = rand() % 8000 + 5000;
    int zajazd = rand() % 9000 + 6000;
    snprintf(vypis, sizeof vypis, "nproduktu - zajazd jeho cena: %d", zajazd);
    riadok(vypis);
    snprintf(vypis, sizeof vypis, "destinacia %s nakolko dni: %d", dest, pd);
    riadok(vypis);
    snprintf(vypis, sizeof vypis, "nproduktu - letenka jeho cena: %d", letenka);
    riadok(vypis);
    snprintf(vypis, sizeof vypis, "odkial %s kam : %s", odkial, kam);
    riadok(vypis);
    snprintf(vypis, sizeof vypis, "cena spolu%d", letenka + zajazd);
    riadok(vypis);
    fputs("Pokracujte stlacenim lubovolneho klavesu . . .", stdout);
    fflush(stdout);
    getchar();
    riadok("");
    return 0;
}
