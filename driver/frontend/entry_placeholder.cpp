// Replaced by the driver's sources.
