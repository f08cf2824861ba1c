/*
 * Starts the program through RunProgram with the wide edition.
 */
#include "ui/application.h"
#include "core/edition.h"

int main(int argc, char *argv[])
{
    return RunProgram(argc, argv, Edition::wide());
}
