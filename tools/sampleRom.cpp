/*
 * Builds the sample ROM image: an NTSC builder sized 0x400000 is named, then given every sample
 * car and track in order.
 */
#include "sampleRom.h"

namespace sample {

fixture::Bytes image() {
    fixture::RomBuilder builder(fixture::Region::NTSC, 0x400000);
    builder.setImageName("KESTRUNE SAMPLE");
    for (const auto& car : cars())
        builder.addCar(car);
    for (const auto& track : tracks())
        builder.addTrack(track);
    return builder.build();
}

}  // namespace sample
