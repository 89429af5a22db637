# Crunches the art under art/ into the stored screens at build time.
set(YOX_GENERATED_SOURCES "")
