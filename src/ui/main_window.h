#pragma once

#include "core/edition.h"

#include <QMainWindow>

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm1(const Edition &edition, QWidget *parent = nullptr);
    void start();

private:
    const Edition &m_edition;
};
