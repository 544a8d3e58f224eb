// The one table of the terminal's states: from each state, at each event, where to and what to do.

#include "stav_terminalu.h"

namespace {

using namespace akcia;

prechod z_otazky(udalost u)
{
    switch (u) {
    case udalost::cakanie:
        return {stav::drzime, vezmi};
    case udalost::cakanie_v_pozadi:
        return {stav::vrateny, zastav};
    case udalost::citanie_v_pozadi:
        return {stav::zastaveny, zastav};
    case udalost::zastavil_sa:
    case udalost::stratene:
        return {stav::zastaveny, 0};
    case udalost::koniec_signalom:
        return {stav::pusteny, skonci};
    case udalost::koniec_cakania:
        return {stav::pusteny, 0};
    default:
        // A continue with no stop before it changes nothing.
        return {stav::pri_otazke, 0};
    }
}

prechod zastaveny(udalost u)
{
    switch (u) {
    case udalost::otazka:
        return {stav::pri_otazke, 0};
    case udalost::cakanie:
        return {stav::drzime, vezmi};
    case udalost::cakanie_v_pozadi:
        return {stav::vrateny, zastav};
    case udalost::citanie_v_pozadi:
        return {stav::zastaveny, zastav};
    case udalost::v_popredi:
    case udalost::rezim_zmeneny:
        return {stav::pri_otazke, ukaz};
    // A stop that cannot be had in the background (an orphaned group): the question is read,
    // and the system says what a read from there gives.
    case udalost::odmietnute:
        return {stav::pri_otazke, 0};
    case udalost::koniec_signalom:
        return {stav::pusteny, skonci};
    case udalost::koniec_cakania:
        return {stav::pusteny, 0};
    default:
        return {stav::zastaveny, 0};
    }
}

prechod drzime(udalost u)
{
    switch (u) {
    case udalost::zastavenie:
        return {stav::vrateny, vrat | novy_riadok | zastav};
    case udalost::stratene:
        return {stav::vrateny, vrat | novy_riadok};
    // Continued in the background: the terminal is the shell's, and a read from there would stop us.
    case udalost::v_pozadi:
        return {stav::vrateny, vrat | novy_riadok | zastav};
    // A stop that no handler saw: a shell may have set modes of its own since, and the prompt's
    // line is still open.
    case udalost::rezim_zmeneny:
        return {stav::drzime, vezmi | ukaz};
    // Not taken after all: the wait reads a line, and what stood of the take goes back.
    case udalost::odmietnute:
        return {stav::pri_otazke, vrat};
    case udalost::koniec_signalom:
        return {stav::pusteny, vrat | novy_riadok | skonci};
    case udalost::koniec_cakania:
        return {stav::pusteny, vrat};
    default:
        return {stav::drzime, 0};
    }
}

prechod vrateny(udalost u)
{
    switch (u) {
    case udalost::v_popredi:
    case udalost::rezim_zmeneny:
        return {stav::drzime, vezmi | ukaz};
    case udalost::zastavenie:
    case udalost::v_pozadi:
        return {stav::vrateny, zastav};
    // A stop that cannot be had in the background (an orphaned group): the wait reads a line,
    // and the system says what a read from there gives.
    case udalost::odmietnute:
        return {stav::pri_otazke, 0};
    case udalost::koniec_signalom:
        return {stav::pusteny, skonci};
    case udalost::koniec_cakania:
        return {stav::pusteny, 0};
    default:
        return {stav::vrateny, 0};
    }
}

} // namespace

bool drzany(stav s)
{
    return s == stav::drzime;
}

bool caka(stav s)
{
    return s == stav::drzime || s == stav::vrateny;
}

bool bokom(stav s)
{
    return s == stav::vrateny || s == stav::zastaveny;
}

bool pri_otazke(stav s)
{
    return s == stav::pri_otazke || s == stav::zastaveny;
}

prechod po_udalosti(stav s, udalost u)
{
    switch (s) {
    case stav::pri_otazke:
        return z_otazky(u);
    case stav::zastaveny:
        return zastaveny(u);
    case stav::drzime:
        return drzime(u);
    case stav::vrateny:
        return vrateny(u);
    case stav::pusteny:
        break;
    }
    return {stav::pusteny, u == udalost::koniec_signalom ? skonci : 0};
}
