// vek's run of scripts: the per-script reset and the read loop.
#include "vekrun.h"
#include "vekcommand.h"
#include "vekerror.h"
#include "vekregistry.h"
#include "vektoken.h"
#include <cstdlib>

void init() {
    N_line = 0;
    Ldebug = 0;
    Fp_out = stdout;
    Fp_err = stderr;
    loadfonts();
    kelreleaseall();
}

void vekgo(FILE* in) {
    static char line[VEK_LINEBUF];
    while (fgets(line, sizeof line, in)) {
        N_line++;
        vekwords words;
        int count = vektokenize(line, words);
        if (Ldebug > 90) vekshowvector(count, words);
        vekcommand(count, words);
    }
}

int vekmain(int argc, char** argv) {
    veksilencegd();
    kelclearall();
    if (argc < 2) {
        init();
        Current_file = "STDIN";
        vekgo(stdin);
    } else {
        for (int i = 1; i < argc; i++) {
            FILE* in = fopen(argv[i], "r");
            if (!in) diescript(argv[i]);
            init();
            Current_file = argv[i];
            vekgo(in);
            fclose(in);
        }
    }
    exit(0);
}
