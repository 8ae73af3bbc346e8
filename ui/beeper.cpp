#include <QApplication>

#include "ui/platform.h"

namespace raravoz::ui {

void QtBeeper::Beep() {
    QApplication::beep();
}

}  // namespace raravoz::ui
