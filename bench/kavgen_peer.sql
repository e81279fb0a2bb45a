-- The sqlite3 shell's peer of kavgen (bench/side_by_side.sh, bench/kavgen_bench.sh), run in the
-- source set's folder on a new file with the kavtext extension loaded: the lines of ZCT1.DAT to
-- ZCT8.DAT without their end-of-file mark (all.txt) imported into the same table, and the same
-- five indexes on the same keys (kavkey), on pages of the same size, in one transaction.
PRAGMA page_size=16384;
CREATE TABLE "KAVInfo" ("ZipCode" CHAR(10), "State" CHAR(2), "Area" CHAR(25), "City" CHAR(25), "County" CHAR(25));
BEGIN;
.mode list
.separator |
.import all.txt KAVInfo
CREATE INDEX "KAVInfo.Zip" ON "KAVInfo" (kavkey("ZipCode"));
CREATE INDEX "KAVInfo.State" ON "KAVInfo" (kavkey("State", "City"));
CREATE INDEX "KAVInfo.StateCity" ON "KAVInfo" (kavkey("State", "City"));
CREATE INDEX "KAVInfo.City" ON "KAVInfo" (kavkey("City", "ZipCode"));
CREATE INDEX "KAVInfo.County" ON "KAVInfo" (kavkey("County", "State"));
COMMIT;
