#error "portable code must not include a platform header"
