// qel-import [--info] [--embed] [--strict] [--keep-npot] [--etc1] [--allow-outside-paths] IN [OUT.EKB]
//
// Converts a model file that assimp reads (glTF 2.0 and 1.0, OBJ, FBX,
// Collada, 3DS, ASE, PLY, STL and the rest) into an EKB scene for the
// engine, with its images beside the output or, with --embed, inside it.
// --info prints what the file holds and what the conversion kept, dropped
// and changed; OUT may then be left out to convert without writing. Every
// drop is also a warning on standard error: a missing image drops its map,
// and a model that came out with fewer faces than its file holds is said
// so, unless --strict makes either fail. A file that cannot be converted
// gives one line naming it and the problem, exit status 1, and no output;
// a usage error gives status 2.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "output_files.h"
#include "import_error.h"
#include "qel/exceptions/exception.h"
#include "scene_conversion.h"

static int usage() {
    std::fputs("usage: qel-import [--info] [--embed] [--strict] [--keep-npot] [--etc1] [--allow-outside-paths] IN "
               "[OUT.EKB]\n"
               "  --info                 print what IN holds and what the conversion kept, dropped and changed\n"
               "  --embed                put every image inside OUT instead of beside it\n"
               "  --strict               fail on a missing image or a model that lost faces, instead of a warning\n"
               "  --keep-npot            keep the size of images whose sides are not powers of two\n"
               "                         (resized to the nearest powers of two otherwise)\n"
               "  --etc1                 compress opaque colour maps to ETC1, every level inside OUT\n"
               "  --allow-outside-paths  read files the model names outside its folder where they point\n"
               "                         (otherwise only a file of the same name in its folder is read)\n"
               "OUT may be left out with --info. --allow-missing-images is accepted and does nothing:\n"
               "dropping the map of a missing image is the default.\n",
               stderr);
    return 2;
}

int main(int argc, char** argv) {
    QelImport::Options options;
    bool info = false;
    std::string in, out;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--info") == 0)
            info = true;
        else if (std::strcmp(argv[i], "--embed") == 0)
            options.embedImages = true;
        else if (std::strcmp(argv[i], "--strict") == 0)
            options.strict = true;
        else if (std::strcmp(argv[i], "--keep-npot") == 0)
            options.keepNpot = true;
        else if (std::strcmp(argv[i], "--etc1") == 0) {
#ifdef QEL_HAVE_ETC1
            options.etc1 = true;
#else
            std::fputs("qel-import: --etc1 needs android-libetc1, which this build was made without\n", stderr);
            return 2;
#endif
        }
        else if (std::strcmp(argv[i], "--allow-outside-paths") == 0)
            options.allowOutsidePaths = true;
        else if (std::strcmp(argv[i], "--allow-missing-images") == 0)
            continue; // the default now; kept for scripts that pass it
        else if (argv[i][0] == '-' || (!in.empty() && !out.empty()))
            return usage();
        else
            (in.empty() ? in : out) = argv[i];
    }
    if (in.empty() || (out.empty() && !info))
        return usage();

    std::string problem;
    try {
        QelImport::Conversion conversion = QelImport::convertFile(in, options);
        for (const std::string& line : conversion.report.droppedLines())
            std::fprintf(stderr, "qel-import: warning: %s: dropped %s\n", in.c_str(), line.c_str());
        if (!out.empty())
            QelImport::writeConversion(conversion, out);
        if (info)
            std::fputs(conversion.report.infoText().c_str(), stdout);
        return 0;
    } catch (const QelImport::ImportError& e) {
        problem = e.what();
    } catch (const QEL::Exception& e) {
        problem = e.getMessage().getCharString();
    } catch (const std::bad_alloc&) {
        problem = "out of memory";
    } catch (const std::exception& e) {
        problem = e.what();
    }
    // One line, whatever the message holds.
    for (char& c : problem)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::fprintf(stderr, "qel-import: %s: %s\n", in.c_str(), problem.c_str());
    return 1;
}
