#include "main_window.h"

TForm1::TForm1(const Edition &edition, QWidget *parent)
    : QMainWindow(parent), m_edition(edition)
{
}

void TForm1::start()
{
    show();
}
