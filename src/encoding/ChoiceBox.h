#pragma once

class QComboBox;

// Makes `box` change only by choosing from its list: typed characters (which would jump to a
// matching item) and the wheel are dropped, while the list keys (Alt+Down, F4, the arrows, Page
// Up/Down, Home/End, Enter, Escape, Space) and Tab work as usual.
void MakeChoiceOnly(QComboBox* box);
