// dalmire-modem image-encode and image-decode: the picture modem on WAV files.
#pragma once

namespace dalmire {

extern const char kImageUsage[];

// Both take the whole command line (argv[1] is the subcommand) and return the exit status:
// 0, or 2 with one line on standard error and no output file.
int ImageEncodeCommand(int argc, char** argv);
int ImageDecodeCommand(int argc, char** argv);

}  // namespace dalmire
