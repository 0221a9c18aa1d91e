# Copies the shared object (and R's symbol tables, when built) into libs/.
# The sources live in the subfolders of src/ listed in Makevars.
files <- Sys.glob(paste0("*", SHLIB_EXT))
dest <- file.path(R_PACKAGE_DIR, paste0("libs", R_ARCH))
dir.create(dest, recursive = TRUE, showWarnings = FALSE)
file.copy(files, dest, overwrite = TRUE)
if (file.exists("symbols.rds"))
    file.copy("symbols.rds", dest, overwrite = TRUE)
