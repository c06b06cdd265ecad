// Reads the parameters of a listing run into the settings: the base
// directory, the search file, the options and the order of the columns.
#ifndef DIRSWEEP_MAIN_LISTING_PARAMETERS_H_
#define DIRSWEEP_MAIN_LISTING_PARAMETERS_H_

namespace program {

// Fills the settings from every parameter in order and settles the column
// order. A bad search file, a base directory that does not exist, or
// either of them holding a character outside the code page (which could
// not be shown) ends the run with exit code 99 before anything is written;
// a width too large for 32 bits ends it with the "EConvertError" report.
void ReadListingParameters();

}  // namespace program

#endif  // DIRSWEEP_MAIN_LISTING_PARAMETERS_H_
