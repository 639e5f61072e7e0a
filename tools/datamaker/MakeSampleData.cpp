// kx_make_sample_data <outdir>: writes the sample data folder (loose files and "Data.KXP").
#include "tools/datamaker/SampleData.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <outdir>\n", argv[0]);
        return 2;
    }
    if (!datamaker::WriteSampleData(datamaker::BuildSampleDataSet(), argv[1]))
        return 1;
    std::printf("sample data written to %s\n", argv[1]);
    return 0;
}
