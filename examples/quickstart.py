"""A first look at pytolvarin: import it and see what it offers."""
import pytolvarin

print(f"pytolvarin {pytolvarin.__version__}: {pytolvarin.__doc__}")
for name in ("common", "math", "core", "wilson", "observable", "statistic"):
    sub = getattr(pytolvarin, name)
    public = [n for n in dir(sub) if not n.startswith("_")]
    print(f"  pytolvarin.{name:<11} {sub.__doc__}  ({len(public)} names)")
