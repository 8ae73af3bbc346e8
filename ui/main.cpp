// The desktop program: the main window over the Qt platform parts.
#include "ui/start_up.h"

int main(int argc, char** argv) {
    return raravoz::ui::RunDesktopProgram(argc, argv, "raravoz");
}
