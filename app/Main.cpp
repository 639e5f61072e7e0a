// The program's entry point: everything happens in kxRunProgram.
#include "app/Program.h"

int main(int argc, char** argv)
{
    return kxRunProgram(argc, argv);
}
