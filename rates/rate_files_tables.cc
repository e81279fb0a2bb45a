// Rate tables read into the files and written out of them through RateFiles: the file's name
// and the states asked for given in UTF-8, an import's plan given back in UTF-8.
#include "rates/rate_files.h"
#include "rates/rate_import.h"
#include "rates/sst_import.h"
#include "rates/store_locations.h"
#include "rates/stored_export.h"
#include "rates/utf8_records.h"

namespace kav::rates {

ImportResult RateFiles::import_rates(ImportFile& file, const ImportOptions& options,
                                     WorkProgress* progress) {
  return utf8_import(rates::import_rates(*store_, file, cp850_import(options), progress));
}

SstResult RateFiles::import_sst(std::istream& in, SstFile file, const SstOptions& options,
                                WorkProgress* progress) {
  SstOptions held = options;
  held.import = cp850_import(options.import);
  return rates::import_sst(*store_, in, file, held, progress);
}

std::vector<std::vector<std::string>> RateFiles::shared_places(
    const std::vector<std::string>& zips) {
  std::vector<std::vector<std::string>> places;
  StoreLocations(*store_).shared_places(cp850_texts(zips), places);
  for (auto& list : places) list = utf8_texts(std::move(list));
  return places;
}

ExportCheck RateFiles::write_stored_export(const ExportOptions& options, std::ostream& out,
                                           WorkProgress* progress, ExportParts* parts) {
  return rates::write_stored_export(*store_, cp850_export(options), out, progress, parts);
}

}  // namespace kav::rates
