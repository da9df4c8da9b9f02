# Sourced (bash) by the scripts that build and run the program: removes every
# variable the program reads (TSL_*, VELT*, RIZ_*, TESSEL_STL,
# TESSEL_DXF_ENTITIES, the two dump switches) from the environment, so that a
# user's settings change neither what the example prints nor what a test
# sees.
for name in $(compgen -e); do
  case "$name" in
    TSL_* | VELT* | RIZ_* | TESSEL_STL | TESSEL_DXF_ENTITIES | kvn_dump_flag | \
      kestrel_dump_flag)
      unset "$name" ;;
  esac
done
unset name
