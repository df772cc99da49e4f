// Keeps the engine library non-empty while areas are added.
