#ifndef QEL_BENCH_BENCH_H
#define QEL_BENCH_BENCH_H

// qel-bench's entry, shared by the board and headless programs: options,
// the suite or the sustained run, validation, the table and the JSON, and
// the report command. Returns the process's exit status.

namespace QELBench {

// defaultWidth and defaultHeight are asked of the backend when the command
// line gives no size (0 by 0: the size the display has).
int run(int argc, char** argv, unsigned defaultWidth, unsigned defaultHeight);

// `report RUN.json [RUN.json ...] -o REPORT.html`; argv[0] is "report".
int report(int argc, char** argv);

} // namespace QELBench

#endif
