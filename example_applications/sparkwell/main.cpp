#include "args.h"

int main(int argc, char** argv) {
    t_args args;
    if (parse_arguments(argc, argv, &args) != 0)
        return 1;
    return 0;
}
