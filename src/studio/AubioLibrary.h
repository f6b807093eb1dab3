#pragma once
// aubio is opened when the music is first analysed, not when the program starts: it
// brings a hundred-odd libraries (its decoders) that every other command would load
// for nothing. The aubio functions the analysis calls are defined in
// AubioLibrary.cpp and forward to the library once it is open.

#include <string>

namespace tap::game {

/// Opens aubio if it is not open yet; false with `why` set when it cannot be loaded.
bool aubioAvailable(std::string* why = nullptr);

}  // namespace tap::game
