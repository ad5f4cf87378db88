# The files R writes with write.table's defaults (blank-separated, every
# string quoted, a header with no name for the row names), made once with
#   Rscript tests/robustness/data/write_with_r.R tests/robustness/data
# and committed, so that the readers are tested on R's own bytes.
out <- commandArgs(trailingOnly = TRUE)[1]
write.table(warpbreaks, file.path(out, "warpbreaks_write_table.txt"))
counts <- matrix(c(5L, 0L, 7L, 12L, 3L, 4L, 9L, 1L, 0L, 2L, 8L, 6L), nrow = 2, byrow = TRUE,
                 dimnames = list(c("gene 1", "gene2"), c("a1", "a2", "b1", "b2", "c1", "c2")))
write.table(counts, file.path(out, "counts_write_table.txt"))
