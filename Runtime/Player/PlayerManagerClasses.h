#pragma once

// The class registrations of the player's own global managers (settings, time, delayed calls,
// resources), of Behaviour, whose class hooks make the update lists, and of the level loads' PreloadData.
void RegisterPlayerManagerClasses();
