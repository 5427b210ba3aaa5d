#pragma once

#include <belvane/settings.h>
#include <ostream>
#include <string>

namespace belvane::test {

// One setting at a time: its key, a value unlike its default as a file
// holds it, the control it belongs to in the main window (empty for a value
// without one), the change it makes to the defaults and its section. Written out by hand,
// independently of kSettingRows, so that a row whose member or control is
// swapped with another's shows in the tests.
struct OneSettingCase {
    const char* key;
    const char* value;
    const char* control;
    void (*change)(ScanSettings&);
    const char* section = "App";

    // The file that holds this setting alone.
    std::string fileText() const {
        return std::string("[") + section + "]\n" + key + '=' + value + '\n';
    }
};

inline const OneSettingCase kOneSettingCases[] = {
    {"FromMHZ", "24000000", "FromMHZ", [](ScanSettings& s) { s.FromMHZ = 24000000; }},
    {"TillMHZ", "1700000000", "TillMHZ", [](ScanSettings& s) { s.TillMHZ = 1700000000; }},
    {"TunerAGC", "1", "TunerAGC", [](ScanSettings& s) { s.TunerAGC = true; }},
    {"DrawMax", "1", "DrawMaxPower", [](ScanSettings& s) { s.DrawMaxPower = true; }},
    {"AutoAxis", "1", "AutoAxis", [](ScanSettings& s) { s.AutoAxis = true; }},
    {"LeftAxis", "0", "LeftAxis", [](ScanSettings& s) { s.LeftAxis = false; }},
    {"BottomAxis", "0", "BottomAxis", [](ScanSettings& s) { s.BottomAxis = false; }},
    {"LimitWF", "1", "LimitWaterFall", [](ScanSettings& s) { s.LimitWaterFall = true; }},
    {"DrawTime", "1", "DrawTimeMarker", [](ScanSettings& s) { s.DrawTimeMarker = true; }},
    {"MarkPeaks", "1", "MarkPeaks", [](ScanSettings& s) { s.MarkPeaks = true; }},
    {"DSampling", "1", "DirectSampling", [](ScanSettings& s) { s.DirectSampling = true; }},
    {"EPeakHold", "1", "Enablepeakhold", [](ScanSettings& s) { s.Enablepeakhold = true; }},
    {"StepSizeT", "25k", "StepSize", [](ScanSettings& s) { s.StepSize = "25k"; }},
    {"Gain", "28", "Gain", [](ScanSettings& s) { s.Gain = 28; }},
    {"PPM", "-57", "PPM", [](ScanSettings& s) { s.PPM = -57; }},
    {"Dongle", "3", "ChooseDongle", [](ScanSettings& s) { s.ChooseDongle = 3; }},
    {"SplitterY", "333", "Chart1", [](ScanSettings& s) { s.SplitterY = 333; }},
    {"LevelColor", "1193046", "", [](ScanSettings& s) { s.LevelColor = 0x123456; }},
    {"MaxColor", "65280", "", [](ScanSettings& s) { s.MaxColor = 0x00FF00; }},
    {"WFColor", "32896", "", [](ScanSettings& s) { s.WFColor = 0x008080; }},
    {"Crop0", "1", "Crop0", [](ScanSettings& s) { s.Crop[0] = true; }},
    {"Crop10", "1", "Crop10", [](ScanSettings& s) { s.Crop[1] = true; }},
    {"Crop20", "1", "Crop20", [](ScanSettings& s) { s.Crop[2] = true; }},
    {"Crop30", "1", "Crop30", [](ScanSettings& s) { s.Crop[3] = true; }},
    {"Crop40", "1", "Crop40", [](ScanSettings& s) { s.Crop[4] = true; }},
    {"Crop50", "1", "Crop50", [](ScanSettings& s) { s.Crop[5] = true; }},
    {"Crop60", "1", "Crop60", [](ScanSettings& s) { s.Crop[6] = true; }},
    {"Crop70", "1", "Crop70", [](ScanSettings& s) { s.Crop[7] = true; }},
    {"Crop80", "1", "Crop80", [](ScanSettings& s) { s.Crop[8] = true; }},
    {"Crop90", "1", "Crop90", [](ScanSettings& s) { s.Crop[9] = true; }},
    {"Crop100", "1", "Crop100", [](ScanSettings& s) { s.Crop[10] = true; }},
    {"MaxDb", "-10", "", [](ScanSettings& s) { s.MaxDb = -10; }},
    {"MinDb", "-90", "", [](ScanSettings& s) { s.MinDb = -90; }},
    {"Receiver", "1", "ReceiverHackRF", [](ScanSettings& s) { s.Receiver = kReceiverHackRF; },
     "Receiver"},
    {"HackRFLna", "32", "HackRFLna", [](ScanSettings& s) { s.HackRFLna = 32; }, "Receiver"},
    {"HackRFVga", "40", "HackRFVga", [](ScanSettings& s) { s.HackRFVga = 40; }, "Receiver"},
    {"HackRFAmp", "1", "HackRFAmp", [](ScanSettings& s) { s.HackRFAmp = true; }, "Receiver"},
    {"HackRFSerial", "b520001", "HackRFSerial", [](ScanSettings& s) { s.HackRFSerial = "b520001"; },
     "Receiver"},
    {"HackRFSweeps", "1", "HackRFSweeps", [](ScanSettings& s) { s.HackRFSweeps = 1; }, "Receiver"},
};

inline void PrintTo(const OneSettingCase& c, std::ostream* out) {
    *out << c.key << '=' << c.value;
}

} // namespace belvane::test
