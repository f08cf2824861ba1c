/*
 * Each edition is built once, on its first call, as a function-local static; the initialisers
 * follow Edition's field order, ending with the seven test-frame ranges.
 */
#include "edition.h"

const Edition &Edition::wide()
{
    static const Edition edition{
        Layout::Wide, QStringLiteral("incumon"), true, QStringLiteral("Тчк"), 400,
        {{0, 255}, {101, 110}, {0, 2}, {71, 80}, {0, 1}, {31, 50}, {2, 2}}};
    return edition;
}

const Edition &Edition::tall()
{
    static const Edition edition{
        Layout::Tall, QStringLiteral("incumon-tall"), false, QStringLiteral("Детально"), 557,
        {{101, 101}, {101, 101}, {0, 2}, {71, 73}, {0, 1}, {31, 50}, {2, 2}}};
    return edition;
}
