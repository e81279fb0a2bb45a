// Rate tables read into the files and written out of them through RateFiles.
#include "rates/rate_files.h"
#include "rates/rate_import.h"
#include "rates/sst_import.h"
#include "rates/stored_export.h"

namespace kav::rates {

ImportResult RateFiles::import_rates(ImportFile& file, const ImportOptions& options,
                                     WorkProgress* progress) {
  return rates::import_rates(*store_, file, options, progress);
}

SstResult RateFiles::import_sst(std::istream& in, SstFile file, const SstOptions& options,
                                WorkProgress* progress) {
  return rates::import_sst(*store_, in, file, options, progress);
}

ExportCheck RateFiles::check_stored_export(const ExportOptions& options) {
  return rates::check_stored_export(*store_, options);
}

std::uint64_t RateFiles::write_stored_export(const ExportOptions& options, std::ostream& out,
                                             std::uint64_t total, WorkProgress* progress,
                                             ExportParts* parts) {
  return rates::write_stored_export(*store_, options, out, total, progress, parts);
}

}  // namespace kav::rates
