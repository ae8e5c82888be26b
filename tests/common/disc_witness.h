// chdman and maxcso, the outside witnesses for compressed disc images: the
// prebuilt binaries of their npm packages, installed once into the build
// folder (never system-wide).
#pragma once
#include <string>

// The path of "chdman" or "maxcso" (KX_CHDMAN / KX_MAXCSO override it); ""
// when KX_WITNESS_OFF is set, npm is missing or the registry cannot be had.
std::string discWitness(const std::string& name);
// Why discWitness gave "" (for the skip message).
std::string discWitnessMissing(const std::string& name);
