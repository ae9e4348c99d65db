#pragma once

class QComboBox;

// Makes `box` change only by a deliberate choice: the wheel, which would change it while the
// clerk scrolls past, is dropped. The keyboard works as usual: the list keys (Alt+Down, F4, the
// arrows, Page Up/Down, Home/End, Enter, Escape, Space), Tab, and typing an item's first letters,
// which chooses it ("MA" then "Y" chooses MAY).
void MakeChoiceOnly(QComboBox* box);
