// The fuzz targets: the station's input from outside, each with the properties it must keep.
// libFuzzer calls them through LLVMFuzzerTestOneInput; the replay test of tests/safety runs the
// committed corpus through them in every build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dalmire::fuzz {

// Characters from the air into a whole station. A 0 byte (never a decoded character) starts
// a two-byte operation instead; its second byte modulo 16 picks:
//   0 squelch open, 1 squelch closed, 2 neither (level equals squelch),
//   3 SAVE clicked, 4 Active lamp clicked, 5 one second of station time,
//   6 the operator empties the transmit box, 7 webcam sending allowed or not,
//   8 a header from Q2BBB, 9 a header from Q3CCC,
//   10 a header whose call is the next n bytes, n being the following byte modulo 20,
//   11 the own call, 12 a frame trailer, 13 alert windows answered,
//   14 twenty seconds of station time, 15 telemetry time stamps toggled.
// Whatever arrives, nothing outside the station folder changes and no file appears in it
// outside the shared folder.
int DirectedFrames(const std::uint8_t* data, std::size_t size);

// Any bytes as the setup file: the loaded values obey their field limits, and a save and
// reload keeps them.
int SetupFile(const std::uint8_t* data, std::size_t size);

// Any bytes as Shared/Data.txt: the first 20000 go into the transmit box, the file goes,
// and the transmitter sends the framed text in order.
int TelemetryDrop(const std::uint8_t* data, std::size_t size);

// Symbol streams. First byte even: each further byte is a symbol (modulo 32) sent as settled
// tones through the symbol decoder, whose characters must be those of the varicode table.
// First byte odd: the rest is raw audio (16-bit samples) through the whole receiver.
int SymbolStream(const std::uint8_t* data, std::size_t size);

// Messages from a network client holding the operate token, one a line, through the parser
// into the station's dispatcher: every command gets a result that says ok or why not, and
// whatever they ask, nothing outside the station folder changes and no file appears in it
// outside the shared folder.
int ApiDispatch(const std::uint8_t* data, std::size_t size);

// The properties every station target keeps, checked once its station is quiet: no stray
// file in the station folder, the planted links as they were, nothing outside changed.
class Sandbox;
class StationRig;
void RequireFolderKept(const Sandbox& sandbox, StationRig& rig);

// Ends the run with a message when a property does not hold; libFuzzer keeps the input.
void Require(bool ok, const char* what);

}  // namespace dalmire::fuzz
