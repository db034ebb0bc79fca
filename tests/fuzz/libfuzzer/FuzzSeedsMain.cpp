// Writes a target's seed corpus: fuzz_seeds soundFile|codecFile|wavStream|savedState|presetFile FOLDER
#include "FuzzTargets.h"

#include <cstdio>
#include <string>

// Writes each seed to FOLDER/seed-0, seed-1 and so on, in list order, replacing files of those
// names. The folder must exist already, as fopen does not create it. Exit code 2 means wrong
// usage, 1 a failed write, which ends the run and keeps the files written before it.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: fuzz_seeds soundFile|codecFile|wavStream|savedState|presetFile FOLDER\n");
        return 2;
    }
    const std::string which = argv[1];
    const auto seeds = which == "soundFile"    ? fuzz::soundFileSeeds()
                       : which == "codecFile"  ? fuzz::codecFileSeeds()
                       : which == "wavStream"  ? fuzz::wavStreamSeeds()
                       : which == "presetFile" ? fuzz::presetFileSeeds()
                                               : fuzz::savedStateSeeds();
    int n = 0;
    for (const auto& [name, bytes] : seeds)
    {
        const auto path = std::string (argv[2]) + "/seed-" + std::to_string (n++);
        FILE* f = std::fopen (path.c_str(), "wb");
        // The order matters: fwrite needs an open file, and fclose can still report buffered bytes
        // that failed to reach the disk.
        if (f == nullptr || std::fwrite (bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose (f) != 0)
        {
            std::fprintf (stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
